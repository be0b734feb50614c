// A 2D drawing surface for copies of the camera frame: an off-screen canvas when the runtime has
// one, else a detached canvas element.

export type Surface = OffscreenCanvas | HTMLCanvasElement
export type SurfaceContext = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D

export function createSurface(width: number, height: number): Surface {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height)
  const canvas = document.createElement('canvas')
  canvas.width = width
  canvas.height = height
  return canvas
}

export function surfaceContext(surface: Surface): SurfaceContext {
  const context = surface.getContext('2d', { willReadFrequently: true }) as SurfaceContext | null
  if (!context) throw new Error('2D drawing is unavailable')
  return context
}

/** The surface's picture as JPEG bytes. */
export async function encodeJpeg(surface: Surface, quality: number): Promise<Uint8Array> {
  const blob =
    'convertToBlob' in surface
      ? await surface.convertToBlob({ type: 'image/jpeg', quality })
      : await new Promise<Blob>((resolve, reject) =>
          surface.toBlob((b) => (b ? resolve(b) : reject(new Error('JPEG encoding failed'))), 'image/jpeg', quality),
        )
  return new Uint8Array(await blob.arrayBuffer())
}
