export {
  askAboutTopic,
  chatAboutProblem,
  coachAptitudeAnswer,
  gradeConceptAnswer,
  type AptitudeAttempt,
  type AptitudeCoaching,
  type AssistantAnswer,
  type ChatMessage,
  type ConceptVerdict,
  type GradedQuestion,
} from './clients'
export { AiCoachPanel, coachSuggestionsFor, DEFAULT_COACH_SUGGESTIONS, providerLabel } from './AiCoachPanel'
export { AskAiPanel, askSuggestions } from './AskAiPanel'
