import { SubjectPage } from '../SubjectPage'

export default function PyTorch() {
  return <SubjectPage id="pytorch" />
}
