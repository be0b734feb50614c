import { SubjectPage } from '../SubjectPage'

export default function Django() {
  return <SubjectPage id="django" />
}
