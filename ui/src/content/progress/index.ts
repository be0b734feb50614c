export { bankFavoritesKey, useBankProgress, type BankProgress } from './useBankProgress'
export {
  userProgressKey,
  useUserProgress,
  type SubjectDetail,
  type UserProgress,
  type UserProgressRecord,
} from './useUserProgress'
