import { SubjectPage } from '../SubjectPage'

export default function Evals() {
  return <SubjectPage id="evals" />
}
