// The face and hand models of the webcam proctoring, assembled when the pages are built from the
// models that the pinned face-mesh and hands packages ship (Apache 2.0). The vision library takes a
// landmarker as one zip of its detector and landmark models, and reads how to scale the input pixels
// from metadata inside each model; the packaged models carry none, and the face landmark model gives
// 468 points where the library reads 478. So each model gets its input normalisation written in, and
// the face landmark output is padded with ten zero points (the iris points of the newer model, which
// this one does not have and which the detector leaves out).
//
// A TFLite model is one flatbuffer whose offsets all point forward, relative to where they are stored;
// only the root offset at byte 0 is absolute. A changed model is therefore written as a new root table
// and the few new objects in front of the untouched original, whose internal offsets stay valid:
//
//   | bytes      | what                                                                       |
//   |------------|----------------------------------------------------------------------------|
//   | 0..3       | offset of the new root table                                               |
//   | 4..7       | file identifier "TFL3"                                                     |
//   | 8..H-1     | new root table and the new objects, then zeros up to H (a multiple of 64)  |
//   | H..        | the original model, byte for byte, so its alignment is kept                |
//
// The new root refers to the original's tables and vectors through offsets into H.. and to new
// vectors (buffers, metadata, a subgraph) that list the original entries followed by the new ones.

/** Where the proctoring's models are served from, under the page assets. */
export const MODEL_DIR = 'mediapipe/models'
export const FACE_BUNDLE = 'face_landmarker.task'
export const HAND_BUNDLE = 'hand_landmarker.task'

// Input scaling as (pixel − mean) / std: the face detector takes −1..1, the other models 0..1.
const SIGNED_UNIT = { mean: 127.5, std: 127.5 }
const UNIT = { mean: 0, std: 255 }
/** Points of the face landmark model, and the extra ones the vision library reads. */
export const FACE_MESH_POINTS = 468
const FACE_LIBRARY_POINTS = 478
const PAD_OPERATOR = 34
const INT32 = 2
const FLOAT32 = 0

// --- reading ---------------------------------------------------------------------------------------

interface Table {
  /** Absolute position of field `i`, or 0 when the field is absent. */
  field(i: number): number
  /** Absolute position of what offset field `i` points at, or 0 when absent. */
  ref(i: number): number
  u32(i: number): number
}

class FlatReader {
  private readonly view: DataView
  constructor(bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  }
  u32(at: number) {
    return this.view.getUint32(at, true)
  }
  i32(at: number) {
    return this.view.getInt32(at, true)
  }
  i8(at: number) {
    return this.view.getInt8(at)
  }
  root(): Table {
    return this.table(this.u32(0))
  }
  table(at: number): Table {
    const vtable = at - this.i32(at)
    const vsize = this.view.getUint16(vtable, true)
    const field = (i: number) => {
      const slot = 4 + 2 * i
      const offset = slot < vsize ? this.view.getUint16(vtable + slot, true) : 0
      return offset ? at + offset : 0
    }
    return {
      field,
      ref: (i) => {
        const p = field(i)
        return p ? p + this.u32(p) : 0
      },
      u32: (i) => {
        const p = field(i)
        return p ? this.u32(p) : 0
      },
    }
  }
  /** Positions of the objects a vector of offsets points at. */
  refs(vector: number): number[] {
    if (!vector) return []
    return Array.from({ length: this.u32(vector) }, (_, i) => {
      const slot = vector + 4 + 4 * i
      return slot + this.u32(slot)
    })
  }
  ints(vector: number): number[] {
    if (!vector) return []
    return Array.from({ length: this.u32(vector) }, (_, i) => this.i32(vector + 4 + 4 * i))
  }
}

// --- writing ---------------------------------------------------------------------------------------

type Field = { u8: number } | { u32: number } | { node: Node } | { at: () => number }
type Node =
  | { table: (Field | null)[] }
  | { text: string }
  | { list: Field[] }
  | { ints: number[] }
  | { floats: number[] }
  | { data: Uint8Array }

const table = (...fields: (Field | null)[]): Node => ({ table: fields })
const node = (n: Node): Field => ({ node: n })
const text = (value: string): Field => node({ text: value })

// Lays objects out front to back, each after the object that refers to it, so every offset points
// forward. Offsets to objects outside the buffer are patched once the head's length is known.
class FlatWriter {
  bytes: number[] = []
  private readonly outside: [number, () => number][] = []
  get pos() {
    return this.bytes.length
  }
  align(n: number) {
    while (this.bytes.length % n) this.bytes.push(0)
  }
  u8(v: number) {
    this.bytes.push(v & 255)
  }
  u16(v: number) {
    this.u8(v)
    this.u8(v >> 8)
  }
  u32(v: number) {
    this.u8(v)
    this.u8(v >> 8)
    this.u8(v >> 16)
    this.u8(v >>> 24)
  }
  put32(at: number, v: number) {
    for (let k = 0; k < 4; k++) this.bytes[at + k] = (v >>> (8 * k)) & 255
  }
  /** Writes the root offset and a file identifier, then the root table and everything below it. */
  file(identifier: string, root: Node) {
    this.u32(0)
    for (const c of identifier) this.u8(c.charCodeAt(0))
    this.put32(0, this.lay(root))
  }
  /** Resolves the offsets to objects outside, once their positions are known. */
  patch(out: DataView) {
    for (const [slot, target] of this.outside) out.setUint32(slot, target() - slot, true)
  }
  private point(slot: number, field: Field) {
    if ('at' in field) this.outside.push([slot, field.at])
    else if ('node' in field) this.put32(slot, this.lay(field.node) - slot)
  }
  private lay(n: Node): number {
    if ('text' in n) {
      this.align(4)
      const at = this.pos
      const bytes = new TextEncoder().encode(n.text)
      this.u32(bytes.length)
      for (const b of bytes) this.u8(b)
      this.u8(0)
      return at
    }
    if ('ints' in n || 'floats' in n) {
      this.align(4)
      const at = this.pos
      const values = 'ints' in n ? n.ints : n.floats
      this.u32(values.length)
      const word = new DataView(new ArrayBuffer(4))
      for (const v of values) {
        if ('ints' in n) word.setInt32(0, v, true)
        else word.setFloat32(0, v, true)
        this.u32(word.getUint32(0, true))
      }
      return at
    }
    if ('data' in n) {
      // Buffer contents start on 16 bytes, as the model format asks of them.
      this.align(16)
      while ((this.pos + 4) % 16) this.u8(0)
      const at = this.pos
      this.u32(n.data.length)
      for (const b of n.data) this.u8(b)
      return at
    }
    if ('list' in n) {
      const items = n.list
      this.align(4)
      const at = this.pos
      this.u32(items.length)
      const slots = items.map(() => {
        const slot = this.pos
        this.u32(0)
        return slot
      })
      items.forEach((item, i) => this.point(slots[i], item))
      return at
    }
    const fields = n.table
    const offsets: number[] = []
    let size = 4
    for (const f of fields) {
      if (!f) {
        offsets.push(0)
        continue
      }
      if (!('u8' in f)) size = (size + 3) & ~3
      offsets.push(size)
      size += 'u8' in f ? 1 : 4
    }
    size = (size + 3) & ~3
    this.align(4)
    const vtable = this.pos
    this.u16(4 + 2 * fields.length)
    this.u16(size)
    for (const o of offsets) this.u16(o)
    this.align(4)
    const at = this.pos
    this.u32(at - vtable)
    while (this.pos < at + size) this.u8(0)
    fields.forEach((f, i) => {
      if (!f) return
      if ('u8' in f) this.bytes[at + offsets[i]] = f.u8 & 255
      else if ('u32' in f) this.put32(at + offsets[i], f.u32)
    })
    fields.forEach((f, i) => {
      if (f && !('u8' in f) && !('u32' in f)) this.point(at + offsets[i], f)
    })
    return at
  }
}

// Model table fields, by their index in the model schema.
const MODEL = { version: 0, operatorCodes: 1, subgraphs: 2, description: 3, buffers: 4, metadataBuffer: 5, metadata: 6 }
const MODEL_FIELDS = 8
const SUBGRAPH = { tensors: 0, inputs: 1, outputs: 2, operators: 3, name: 4 }
const SUBGRAPH_FIELDS = 5
const TENSOR_SHAPE = 0
const OPCODE = { deprecatedBuiltin: 0, builtin: 3 }
const METADATA_NAME = 'TFLITE_METADATA'

interface Rebuild {
  reader: FlatReader
  root: Table
  /** A field that refers to position `p` of the original model. */
  old(p: number): Field
  /** Field `i` of the original root, unchanged (absent stays absent). */
  keep(t: Table, i: number): Field | null
}

function prefixed(model: Uint8Array, build: (r: Rebuild) => Node): Uint8Array {
  const reader = new FlatReader(model)
  let head = 0
  const old = (p: number): Field => ({ at: () => head + p })
  const rebuild: Rebuild = {
    reader,
    root: reader.root(),
    old,
    keep: (t, i) => (t.ref(i) ? old(t.ref(i)) : null),
  }
  const writer = new FlatWriter()
  writer.file('TFL3', build(rebuild))
  writer.align(64)
  head = writer.pos
  const out = new Uint8Array(head + model.length)
  out.set(writer.bytes, 0)
  writer.patch(new DataView(out.buffer))
  out.set(model, head)
  return out
}

/** The metadata flatbuffer that tells the library how to scale the one input image. */
export function normalizationMetadata(mean: number, std: number): Uint8Array {
  const imageProperties = 2
  const rgb = 1
  const normalizationOptions = 1
  const input = table(
    text('image'),
    null,
    null,
    node({ table: [{ u8: imageProperties }, node(table({ u8: rgb }))] }),
    node({
      list: [node(table({ u8: normalizationOptions }, node(table(node({ floats: [mean] }), node({ floats: [std] })))))],
    }),
  )
  const subgraph = table(null, null, node({ list: [node(input)] }))
  const metadata = table(text('quarn'), null, null, node({ list: [node(subgraph)] }), null, null, null, text('1.0.0'))
  const writer = new FlatWriter()
  writer.file('M001', metadata)
  return new Uint8Array(writer.bytes)
}

function modelRoot(r: Rebuild, changes: Partial<Record<number, Field>>): Node {
  const fields: (Field | null)[] = []
  for (let i = 0; i < MODEL_FIELDS; i++) {
    if (i in changes) fields.push(changes[i]!)
    else if (i === MODEL.version) fields.push({ u32: r.root.u32(MODEL.version) })
    else fields.push(r.keep(r.root, i))
  }
  return table(...fields)
}

/** A list of the original list's entries followed by the added ones. */
function appended(r: Rebuild, vector: number, ...added: Node[]): Field {
  return node({ list: [...r.reader.refs(vector).map(r.old), ...added.map(node)] })
}

/** The model with metadata that scales its input image as (pixel − mean) / std. */
export function withInputNormalization(model: Uint8Array, mean: number, std: number): Uint8Array {
  return prefixed(model, (r) => {
    const reader = r.reader
    for (const entry of reader.refs(r.root.ref(MODEL.metadata))) {
      const name = reader.table(entry).ref(0)
      const bytes = model.subarray(name + 4, name + 4 + reader.u32(name))
      if (new TextDecoder().decode(bytes) === METADATA_NAME) throw new Error('the model already has metadata')
    }
    const bufferCount = reader.refs(r.root.ref(MODEL.buffers)).length
    return modelRoot(r, {
      [MODEL.buffers]: appended(r, r.root.ref(MODEL.buffers), table(node({ data: normalizationMetadata(mean, std) }))),
      [MODEL.metadata]: appended(r, r.root.ref(MODEL.metadata), table(text(METADATA_NAME), { u32: bufferCount })),
    })
  })
}

/** The model with output `slot` of its main subgraph padded by `extra` zeros on its last axis. */
export function withPaddedOutput(model: Uint8Array, slot: number, extra: number): Uint8Array {
  return prefixed(model, (r) => {
    const reader = r.reader
    const subgraphs = reader.refs(r.root.ref(MODEL.subgraphs))
    const main = reader.table(subgraphs[0])
    const tensors = reader.refs(main.ref(SUBGRAPH.tensors))
    const outputs = reader.ints(main.ref(SUBGRAPH.outputs))
    if (slot >= outputs.length) throw new Error(`the model has no output ${slot}`)
    const shape = reader.ints(reader.table(tensors[outputs[slot]]).ref(TENSOR_SHAPE))
    const codes = reader.refs(r.root.ref(MODEL.operatorCodes)).map((p) => reader.table(p))
    const builtin = (c: Table) =>
      Math.max(
        c.field(OPCODE.deprecatedBuiltin) ? reader.i8(c.field(OPCODE.deprecatedBuiltin)) : 0,
        c.u32(OPCODE.builtin),
      )
    const pad = codes.findIndex((c) => builtin(c) === PAD_OPERATOR)
    if (pad < 0) throw new Error('the model has no padding operator to reuse')
    const bufferCount = reader.refs(r.root.ref(MODEL.buffers)).length

    const paddings = shape.flatMap((_, axis) => [0, axis === shape.length - 1 ? extra : 0])
    const padded = shape.map((d, axis) => (axis === shape.length - 1 ? d + extra : d))
    const paddingsTensor = table(
      node({ ints: [shape.length, 2] }),
      { u8: INT32 },
      { u32: bufferCount },
      text('padding_amounts'),
    )
    const paddedTensor = table(node({ ints: padded }), { u8: FLOAT32 }, { u32: 0 }, text('padded_output'))
    const padOperator = table(
      { u32: pad },
      node({ ints: [outputs[slot], tensors.length] }),
      node({ ints: [tensors.length + 1] }),
    )
    const newOutputs = outputs.map((t, i) => (i === slot ? tensors.length + 1 : t))
    const subgraphFields: (Field | null)[] = []
    for (let i = 0; i < SUBGRAPH_FIELDS; i++) {
      if (i === SUBGRAPH.tensors) subgraphFields.push(appended(r, main.ref(i), paddingsTensor, paddedTensor))
      else if (i === SUBGRAPH.outputs) subgraphFields.push(node({ ints: newOutputs }))
      else if (i === SUBGRAPH.operators) subgraphFields.push(appended(r, main.ref(i), padOperator))
      else subgraphFields.push(r.keep(main, i))
    }
    return modelRoot(r, {
      [MODEL.subgraphs]: node({ list: [node(table(...subgraphFields)), ...subgraphs.slice(1).map(r.old)] }),
      [MODEL.buffers]: appended(r, r.root.ref(MODEL.buffers), table(node({ data: int32Bytes(paddings) }))),
    })
  })
}

function int32Bytes(values: number[]): Uint8Array {
  const out = new Uint8Array(values.length * 4)
  const view = new DataView(out.buffer)
  values.forEach((v, i) => view.setInt32(i * 4, v, true))
  return out
}

// --- zip -------------------------------------------------------------------------------------------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

export function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 255] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

/** A zip archive of the entries, stored without compression (the models hardly compress). */
export function storedZip(entries: [string, Uint8Array][]): Uint8Array {
  const parts: Uint8Array[] = []
  const central: Uint8Array[] = []
  let offset = 0
  for (const [name, data] of entries) {
    const nameBytes = new TextEncoder().encode(name)
    const crc = crc32(data)
    const local = new DataView(new ArrayBuffer(30))
    local.setUint32(0, 0x04034b50, true)
    local.setUint16(4, 10, true)
    local.setUint32(14, crc, true)
    local.setUint32(18, data.length, true)
    local.setUint32(22, data.length, true)
    local.setUint16(26, nameBytes.length, true)
    parts.push(new Uint8Array(local.buffer), nameBytes, data)
    const entry = new DataView(new ArrayBuffer(46))
    entry.setUint32(0, 0x02014b50, true)
    entry.setUint16(4, 20, true)
    entry.setUint16(6, 10, true)
    entry.setUint32(16, crc, true)
    entry.setUint32(20, data.length, true)
    entry.setUint32(24, data.length, true)
    entry.setUint16(28, nameBytes.length, true)
    entry.setUint32(42, offset, true)
    central.push(new Uint8Array(entry.buffer), nameBytes)
    offset += 30 + nameBytes.length + data.length
  }
  const directorySize = central.reduce((n, p) => n + p.length, 0)
  const end = new DataView(new ArrayBuffer(22))
  end.setUint32(0, 0x06054b50, true)
  end.setUint16(8, entries.length, true)
  end.setUint16(10, entries.length, true)
  end.setUint32(12, directorySize, true)
  end.setUint32(16, offset, true)
  return concat([...parts, ...central, new Uint8Array(end.buffer)])
}

function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0))
  let at = 0
  for (const p of parts) {
    out.set(p, at)
    at += p.length
  }
  return out
}

// --- the packages' files ---------------------------------------------------------------------------

/**
 * The files of a package's packed assets, by file name: the loader script names each file with its
 * byte range in the data file.
 */
export function unpackAssets(loader: string, data: Uint8Array): Map<string, Uint8Array> {
  const match = /loadPackage\((\{[\s\S]*?"files"\s*:\s*\[[\s\S]*?\][\s\S]*?\})\)/.exec(loader)
  if (!match) throw new Error('the packed-assets loader lists no files')
  const listing = JSON.parse(match[1]) as { files: { filename: string; start: number; end: number }[] }
  const files = new Map<string, Uint8Array>()
  for (const f of listing.files) {
    if (f.end > data.length || f.start > f.end) throw new Error(`packed file ${f.filename} lies outside the data`)
    files.set(f.filename.slice(f.filename.lastIndexOf('/') + 1), data.subarray(f.start, f.end))
  }
  return files
}

/** Reads a file of an installed package, by its path under the packages' folder. */
export type ReadPackageFile = (path: string) => Uint8Array

function packed(read: ReadPackageFile, pkg: string, solution: string) {
  const loader = new TextDecoder().decode(read(`${pkg}/${solution}_solution_packed_assets_loader.js`))
  const files = unpackAssets(loader, read(`${pkg}/${solution}_solution_packed_assets.data`))
  return (name: string) => {
    const file = files.get(name)
    if (!file) throw new Error(`${pkg} packs no ${name}`)
    return file
  }
}

const scaled = (model: Uint8Array, range: { mean: number; std: number }) =>
  withInputNormalization(model, range.mean, range.std)

/** The two landmarker bundles, by file name, from the installed face-mesh and hands packages. */
export function visionBundles(read: ReadPackageFile): Map<string, Uint8Array> {
  const face = packed(read, '@mediapipe/face_mesh', 'face_mesh')
  const hands = packed(read, '@mediapipe/hands', 'hands')
  const faceLandmarks = withPaddedOutput(face('face_landmark.tflite'), 0, (FACE_LIBRARY_POINTS - FACE_MESH_POINTS) * 3)
  return new Map([
    [
      FACE_BUNDLE,
      storedZip([
        ['face_detector.tflite', scaled(face('face_detection_short_range.tflite'), SIGNED_UNIT)],
        ['face_landmarks_detector.tflite', scaled(faceLandmarks, UNIT)],
        ['geometry_pipeline_metadata_landmarks.binarypb', face('geometry_pipeline_metadata_landmarks.binarypb')],
      ]),
    ],
    [
      HAND_BUNDLE,
      storedZip([
        ['hand_detector.tflite', scaled(hands('palm_detection_full.tflite'), UNIT)],
        ['hand_landmarks_detector.tflite', scaled(read('@mediapipe/hands/hand_landmark_full.tflite'), UNIT)],
      ]),
    ],
  ])
}
