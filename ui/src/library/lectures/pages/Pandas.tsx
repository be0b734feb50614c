import { SubjectPage } from '../SubjectPage'

export default function Pandas() {
  return <SubjectPage id="pandas" />
}
