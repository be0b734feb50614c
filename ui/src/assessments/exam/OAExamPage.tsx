export default function OAExamPage() {
  return null
}
