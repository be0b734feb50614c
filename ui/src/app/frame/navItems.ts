import {
  BookOpen,
  Brain,
  CalendarDays,
  ClipboardCheck,
  CodeXml,
  Cpu,
  GraduationCap,
  History,
  LayoutDashboard,
  NotebookPen,
  RotateCcw,
  SquareCode,
  Wrench,
  type LucideIcon,
} from 'lucide-react'

export interface NavItem {
  label: string
  icon: LucideIcon
  route: string
}

export const NAV_ITEMS: NavItem[] = [
  { label: 'Dashboard', icon: LayoutDashboard, route: '/' },
  { label: 'Calendar', icon: CalendarDays, route: '/calendar' },
  { label: 'CP Contests', icon: CodeXml, route: '/cp' },
  { label: 'CP Sheet', icon: BookOpen, route: '/cp-sheet' },
  { label: 'DSA Problems', icon: SquareCode, route: '/section/dsa' },
  { label: 'OA Simulator', icon: ClipboardCheck, route: '/oa' },
  { label: 'Submissions', icon: History, route: '/submissions' },
  { label: 'CS Fundamentals', icon: Cpu, route: '/section/cs' },
  { label: 'DSA Technical', icon: GraduationCap, route: '/section/dsa-technical' },
  { label: 'Aptitude', icon: Brain, route: '/section/aptitude' },
  { label: 'Revision', icon: RotateCcw, route: '/revision' },
  { label: 'Notes', icon: NotebookPen, route: '/notes' },
]

export const TOOLCHAINS_ITEM: NavItem = { label: 'Toolchains', icon: Wrench, route: '/toolchains' }

/** Active on its own route and below it, by path segments; the dashboard only on "/" itself. */
export function isNavActive(route: string, pathname: string): boolean {
  if (route === '/') return pathname === '/'
  return pathname === route || pathname.startsWith(route + '/')
}
