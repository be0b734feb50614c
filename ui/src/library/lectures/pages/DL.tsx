import { SubjectPage } from '../SubjectPage'

export default function DL() {
  return <SubjectPage id="dl" />
}
