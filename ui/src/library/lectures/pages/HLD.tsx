import { SubjectPage } from '../SubjectPage'

export default function HLD() {
  return <SubjectPage id="hld" />
}
