// Profile photos are stored inline in the profile record, so they are scaled down to at most 512 px
// on the longer side (never enlarged) and encoded as JPEG.

export const AVATAR_MAX = 512

export function avatarSize(width: number, height: number): { width: number; height: number } {
  const factor = Math.min(1, AVATAR_MAX / Math.max(width, height))
  return {
    width: Math.max(1, Math.round(width * factor)),
    height: Math.max(1, Math.round(height * factor)),
  }
}

function loadImage(file: Blob): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file)
    const image = new Image()
    image.onload = () => {
      URL.revokeObjectURL(url)
      resolve(image)
    }
    image.onerror = () => {
      URL.revokeObjectURL(url)
      reject(new Error("Couldn't read that image."))
    }
    image.src = url
  })
}

/** The image scaled as above, as a data URL of a JPEG of quality 0.85. */
export async function avatarDataUrl(file: Blob): Promise<string> {
  const image = await loadImage(file)
  const size = avatarSize(image.naturalWidth || image.width, image.naturalHeight || image.height)
  const canvas = document.createElement('canvas')
  canvas.width = size.width
  canvas.height = size.height
  const context = canvas.getContext('2d')
  if (!context) throw new Error("Couldn't read that image.")
  context.drawImage(image, 0, 0, size.width, size.height)
  return canvas.toDataURL('image/jpeg', 0.85)
}
