import { settings } from '@/core/settings'

/** The maker's web site, without a trailing "/"; every caller builds its addresses from this one. */
export const SITE_BASE = settings.makerSite.replace(/\/+$/, '')
