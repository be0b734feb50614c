import { SubjectPage } from '../SubjectPage'

export default function ExtraLeetCode() {
  return <SubjectPage id="extra-leetcode" />
}
