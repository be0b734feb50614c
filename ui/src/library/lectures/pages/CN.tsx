import { SubjectPage } from '../SubjectPage'

export default function CN() {
  return <SubjectPage id="cn" />
}
