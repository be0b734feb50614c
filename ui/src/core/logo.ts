export const logoUrl = '/logo.svg'
