import { SubjectPage } from '../SubjectPage'

export default function DBMS() {
  return <SubjectPage id="dbms" />
}
