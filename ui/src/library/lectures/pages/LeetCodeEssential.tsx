import { SubjectPage } from '../SubjectPage'

export default function LeetCodeEssential() {
  return <SubjectPage id="leetcode-essential" />
}
