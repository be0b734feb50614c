import { SubjectPage } from '../SubjectPage'

export default function Numpy() {
  return <SubjectPage id="numpy" />
}
