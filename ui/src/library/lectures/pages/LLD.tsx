import { SubjectPage } from '../SubjectPage'

export default function LLD() {
  return <SubjectPage id="lld" />
}
