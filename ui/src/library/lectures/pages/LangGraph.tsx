import { SubjectPage } from '../SubjectPage'

export default function LangGraph() {
  return <SubjectPage id="langgraph" />
}
