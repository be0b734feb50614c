// The answer panels of the question workspace, for questions answered without the code runner.
export { AptitudePanel, CoachingCard, type PanelProps } from './AptitudePanel'
export { ConceptPanel, verdictLabel } from './ConceptPanel'
export { ChoicePanel } from './ChoicePanel'
export { InlineChecker } from './InlineChecker'
export { SqlFeedbackPanel } from './SqlFeedbackPanel'
export { normalizeAnswerText, parseNumericAnswer, gradeChoice, gradeNumericAnswer, type AptitudeGrade } from './answers'
