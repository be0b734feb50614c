import { SubjectPage } from '../SubjectPage'

export default function ML() {
  return <SubjectPage id="ml" />
}
