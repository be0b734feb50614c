import { SubjectPage } from '../SubjectPage'

export default function Cloud() {
  return <SubjectPage id="cloud" />
}
