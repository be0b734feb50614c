import { SubjectPage } from '../SubjectPage'

export default function OOP() {
  return <SubjectPage id="oop" />
}
