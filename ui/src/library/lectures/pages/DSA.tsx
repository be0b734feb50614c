import { SubjectPage } from '../SubjectPage'

export default function DSA() {
  return <SubjectPage id="dsa" />
}
