// What other features may use of the outside sites: the Codeforces handle and profile look-ups.
export {
  CODEFORCES_HOST,
  CODEFORCES_SITE,
  CodeforcesError,
  codeforcesProfileUrl,
  getCodeforcesProfile,
  handleFromInput,
} from './codeforces'
export type { CodeforcesErrorCode, CodeforcesProfile, CodeforcesRatingChange } from './codeforces'
