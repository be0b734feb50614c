export default function OAResultPage() {
  return null
}
