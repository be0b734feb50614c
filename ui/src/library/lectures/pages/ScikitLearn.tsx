import { SubjectPage } from '../SubjectPage'

export default function ScikitLearn() {
  return <SubjectPage id="scikit-learn" />
}
