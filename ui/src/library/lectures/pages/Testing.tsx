import { SubjectPage } from '../SubjectPage'

export default function Testing() {
  return <SubjectPage id="testing" />
}
