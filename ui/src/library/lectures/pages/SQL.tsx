import { SubjectPage } from '../SubjectPage'

export default function SQL() {
  return <SubjectPage id="sql" />
}
