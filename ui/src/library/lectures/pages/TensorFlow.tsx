import { SubjectPage } from '../SubjectPage'

export default function TensorFlow() {
  return <SubjectPage id="tensorflow" />
}
