import { SubjectPage } from '../SubjectPage'

export default function OS() {
  return <SubjectPage id="os" />
}
