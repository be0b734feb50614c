import { SubjectPage } from '../SubjectPage'

export default function Prerequisites() {
  return <SubjectPage id="prerequisites" />
}
