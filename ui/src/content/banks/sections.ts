const TITLES: Record<string, string> = {
  dsa: 'Company Interview Archive',
  cs: 'CS Fundamentals',
  'dsa-technical': 'DSA Technical',
  aptitude: 'Aptitude',
  'sql-practice': 'SQL Practice',
}

export const bankTitle = (section: string) => TITLES[section] ?? section

export const DIFFICULTIES = ['Easy', 'Medium', 'Hard'] as const

export const difficultyColor = (level: string) =>
  level === 'Easy'
    ? 'var(--green)'
    : level === 'Medium'
      ? 'var(--orange)'
      : level === 'Hard'
        ? 'var(--red)'
        : 'var(--text-soft)'
