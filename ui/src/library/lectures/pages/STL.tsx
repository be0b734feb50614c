import { SubjectPage } from '../SubjectPage'

export default function STL() {
  return <SubjectPage id="stl" />
}
