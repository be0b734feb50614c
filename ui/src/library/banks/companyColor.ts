// Brand colours of the companies that questions name most; any other name gets a hue of its own,
// the same every time.
const COLORS: Record<string, string> = {
  amazon: '#FF9900',
  google: '#4285F4',
  microsoft: '#16A34A',
  meta: '#8B5CF6',
  facebook: '#8B5CF6',
  adobe: '#FA0F00',
  apple: '#6B7280',
  netflix: '#E50914',
  oracle: '#C74634',
  flipkart: '#2874F0',
  uber: '#111827',
  nvidia: '#76B900',
  salesforce: '#00A1E0',
  ibm: '#1F70C1',
  intuit: '#236CFF',
  paypal: '#003087',
  atlassian: '#0052CC',
  'goldman sachs': '#7399C6',
  deshaw: '#0F766E',
  'jane street': '#1E3A8A',
  'tower research': '#7C3AED',
  samsung: '#1428A0',
  walmart: '#0071CE',
  cisco: '#049FD9',
  vmware: '#607078',
  sap: '#0FAAFF',
  linkedin: '#0A66C2',
  twitter: '#1DA1F2',
  x: '#111827',
  tcs: '#5B21B6',
  infosys: '#007CC3',
  wipro: '#341C53',
  accenture: '#A100FF',
  zoho: '#E42527',
  swiggy: '#FC8019',
  zomato: '#E23744',
  paytm: '#00BAF2',
  phonepe: '#5F259F',
  razorpay: '#0C2451',
  cred: '#1F2937',
  sprinklr: '#0B6EFD',
  medianet: '#0EA5E9',
  qualcomm: '#3253DC',
  intel: '#0071C5',
  amd: '#ED1C24',
  twilio: '#F22F46',
  stripe: '#635BFF',
  airbnb: '#FF5A5F',
  dropbox: '#0061FF',
  visa: '#1A1F71',
  mastercard: '#EB001B',
  jpmorgan: '#7C5C3B',
  morganstanley: '#002B51',
  'morgan stanley': '#002B51',
  barclays: '#00AEEF',
  nutanix: '#024DA1',
  servicenow: '#62D84E',
}

export const normalizeCompany = (name: string) => name.toLowerCase().replace(/\./g, '').replace(/\s+/g, ' ').trim()

export function companyColor(name: string): string {
  const key = normalizeCompany(name)
  const known = COLORS[key] ?? COLORS[key.replace(/ /g, '')]
  if (known) return known
  let h = 0
  for (let i = 0; i < key.length; i++) h = (h * 31 + key.charCodeAt(i)) % 360
  return `hsl(${h} 62% 48%)`
}

export const COMPANY_KEYS = Object.keys(COLORS)
