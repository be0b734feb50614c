import { SubjectPage } from '../SubjectPage'

export default function DevOps() {
  return <SubjectPage id="devops" />
}
