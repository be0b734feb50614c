import { SubjectPage } from '../SubjectPage'

export default function RAG() {
  return <SubjectPage id="rag" />
}
