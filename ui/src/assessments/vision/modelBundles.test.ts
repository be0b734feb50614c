import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

import {
  crc32,
  storedZip,
  unpackAssets,
  visionBundles,
  withInputNormalization,
  withPaddedOutput,
  type ReadPackageFile,
} from './modelBundles'

const packages = join(dirname(fileURLToPath(import.meta.url)), '../../../node_modules')
const fromPackages: ReadPackageFile = (path) => new Uint8Array(readFileSync(join(packages, path)))
// Byte-for-byte comparison that does not mind which realm made the arrays.
const same = (a: Uint8Array, b: Uint8Array) => expect(Buffer.compare(Buffer.from(a), Buffer.from(b))).toBe(0)

// The packaged models, read through the packages' own listing of their packed assets.
function packaged(pkg: string, solution: string, name: string): Uint8Array {
  const loader = new TextDecoder().decode(fromPackages(`${pkg}/${solution}_solution_packed_assets_loader.js`))
  return unpackAssets(loader, fromPackages(`${pkg}/${solution}_solution_packed_assets.data`)).get(name)!
}
const faceDetector = () => packaged('@mediapipe/face_mesh', 'face_mesh', 'face_detection_short_range.tflite')
const faceLandmarks = () => packaged('@mediapipe/face_mesh', 'face_mesh', 'face_landmark.tflite')

// A flatbuffer reader of its own, so the checks below do not lean on the code they check.
function flat(bytes: Uint8Array) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  const at = (p: number) => p + v.getUint32(p, true)
  const field = (t: number, i: number) => {
    const vt = t - v.getInt32(t, true)
    const slot = 4 + 2 * i
    const o = slot < v.getUint16(vt, true) ? v.getUint16(vt + slot, true) : 0
    return o ? t + o : 0
  }
  const ref = (t: number, i: number) => (field(t, i) ? at(field(t, i)) : 0)
  const length = (vec: number) => v.getUint32(vec, true)
  return {
    root: at(0),
    identifier: new TextDecoder().decode(bytes.subarray(4, 8)),
    field,
    ref,
    u8: (t: number, i: number) => (field(t, i) ? v.getUint8(field(t, i)) : 0),
    u32: (t: number, i: number) => (field(t, i) ? v.getUint32(field(t, i), true) : 0),
    items: (vec: number) => Array.from({ length: vec ? length(vec) : 0 }, (_, k) => at(vec + 4 + 4 * k)),
    ints: (vec: number) => Array.from({ length: length(vec) }, (_, k) => v.getInt32(vec + 4 + 4 * k, true)),
    floats: (vec: number) => Array.from({ length: length(vec) }, (_, k) => v.getFloat32(vec + 4 + 4 * k, true)),
    text: (s: number) => new TextDecoder().decode(bytes.subarray(s + 4, s + 4 + length(s))),
    bytes: (vec: number) => bytes.subarray(vec + 4, vec + 4 + length(vec)),
  }
}

// Model fields: 1 operator codes, 2 subgraphs, 4 buffers, 6 metadata. Subgraph: 0 tensors, 1 inputs,
// 2 outputs, 3 operators. Tensor: 0 shape, 2 buffer. Buffer: 0 data. Metadata: 0 name, 1 buffer.
function summary(model: Uint8Array) {
  const f = flat(model)
  const main = f.items(f.ref(f.root, 2))[0]
  const tensors = f.items(f.ref(main, 0))
  const buffers = f.items(f.ref(f.root, 4))
  const metadata = f.items(f.ref(f.root, 6)).map((m) => ({
    name: f.text(f.ref(m, 0)),
    data: f.bytes(f.ref(buffers[f.u32(m, 1)], 0)),
  }))
  const outputs = f.ints(f.ref(main, 2))
  return {
    f,
    identifier: f.identifier,
    tensors,
    buffers,
    metadata,
    outputs,
    operators: f.items(f.ref(main, 3)),
    shape: (tensor: number) => f.ints(f.ref(tensors[tensor], 0)),
    inputShape: f.ints(f.ref(tensors[f.ints(f.ref(main, 1))[0]], 0)),
    bufferData: (index: number) => (f.ref(buffers[index], 0) ? f.bytes(f.ref(buffers[index], 0)) : new Uint8Array()),
  }
}

// ModelMetadata 3 subgraph_metadata → 2 input_tensor_metadata → 3 content (0 type, 1 properties),
// 4 process_units → 0 options type, 1 options → 0 mean, 1 std.
function normalization(metadata: Uint8Array) {
  const m = flat(metadata)
  const input = m.items(m.ref(m.items(m.ref(m.root, 3))[0], 2))[0]
  const content = m.ref(input, 3)
  const unit = m.items(m.ref(input, 4))[0]
  const options = m.ref(unit, 1)
  return {
    identifier: m.identifier,
    contentType: m.u8(content, 0),
    colorSpace: m.u8(m.ref(content, 1), 0),
    optionsType: m.u8(unit, 0),
    mean: m.floats(m.ref(options, 0)),
    std: m.floats(m.ref(options, 1)),
  }
}

describe('input normalisation written into a model', () => {
  it.each([
    ['−1..1', 127.5, 127.5],
    ['0..1', 0, 255],
  ])('keeps the model whole and adds metadata scaling pixels to %s', (_, mean, std) => {
    const original = faceDetector()
    const before = summary(original)
    const changed = withInputNormalization(original, mean, std)
    const after = summary(changed)

    // the original follows the new head unchanged, on a 64-byte boundary
    const head = changed.length - original.length
    expect(head % 64).toBe(0)
    same(changed.subarray(head), original)
    expect(after.identifier).toBe('TFL3')
    expect(after.tensors).toHaveLength(before.tensors.length)
    expect(after.operators).toHaveLength(before.operators.length)
    expect(after.inputShape).toEqual([1, 128, 128, 3])
    expect(after.buffers).toHaveLength(before.buffers.length + 1)
    for (let i = 0; i < before.buffers.length; i++) same(after.bufferData(i), before.bufferData(i))

    expect(after.metadata.map((m) => m.name)).toEqual([...before.metadata.map((m) => m.name), 'TFLITE_METADATA'])
    const written = after.metadata.at(-1)!.data
    expect(written.byteOffset % 16).toBe(0)
    expect(normalization(written)).toEqual({
      identifier: 'M001',
      contentType: 2, // image
      colorSpace: 1, // RGB
      optionsType: 1, // normalisation
      mean: [mean],
      std: [std],
    })
  })

  it('refuses a model that already has metadata', () => {
    const once = withInputNormalization(faceDetector(), 0, 255)
    expect(() => withInputNormalization(once, 0, 255)).toThrow('already has metadata')
  })
})

describe('a padded model output', () => {
  it('ends the graph with one padding operator feeding the output, the other output untouched', () => {
    const original = faceLandmarks()
    const before = summary(original)
    expect(before.outputs.map(before.shape)).toEqual([
      [1, 1, 1, 1404],
      [1, 1, 1, 1],
    ])
    const after = summary(withPaddedOutput(original, 0, 30))

    expect(after.tensors).toHaveLength(before.tensors.length + 2)
    expect(after.outputs).toEqual([before.tensors.length + 1, before.outputs[1]])
    expect(after.outputs.map(after.shape)).toEqual([
      [1, 1, 1, 1434],
      [1, 1, 1, 1],
    ])
    expect(after.operators).toHaveLength(before.operators.length + 1)
    const f = after.f
    const pad = after.operators.at(-1)!
    const [input, paddings] = f.ints(f.ref(pad, 1))
    expect(input).toBe(before.outputs[0])
    expect(f.ints(f.ref(pad, 2))).toEqual([after.outputs[0]])
    const code = f.items(f.ref(f.root, 1))[f.u32(pad, 0)]
    expect(f.field(code, 0) ? new Int8Array([f.u8(code, 0)])[0] : f.u32(code, 3)).toBe(34)
    expect(after.shape(paddings)).toEqual([4, 2])
    const amounts = after.bufferData(f.u32(after.tensors[paddings], 2))
    expect([...new Int32Array(amounts.slice().buffer)]).toEqual([0, 0, 0, 0, 0, 0, 0, 30])
  })

  it('refuses an output the model does not have', () => {
    expect(() => withPaddedOutput(faceLandmarks(), 2, 30)).toThrow('no output 2')
  })
})

// The central directory of a zip: name, stored size, crc and where the entry's data starts.
function entries(zip: Uint8Array) {
  const v = new DataView(zip.buffer, zip.byteOffset, zip.byteLength)
  const end = zip.length - 22
  expect(v.getUint32(end, true)).toBe(0x06054b50)
  const out: { name: string; size: number; crc: number; data: Uint8Array }[] = []
  let p = v.getUint32(end + 16, true)
  for (let i = 0; i < v.getUint16(end + 10, true); i++) {
    expect(v.getUint32(p, true)).toBe(0x02014b50)
    const nameLength = v.getUint16(p + 28, true)
    const local = v.getUint32(p + 42, true)
    expect(v.getUint32(local, true)).toBe(0x04034b50)
    expect(v.getUint16(local + 8, true)).toBe(0) // stored
    const start = local + 30 + v.getUint16(local + 26, true) + v.getUint16(local + 28, true)
    const size = v.getUint32(p + 24, true)
    out.push({
      name: new TextDecoder().decode(zip.subarray(p + 46, p + 46 + nameLength)),
      size,
      crc: v.getUint32(p + 16, true),
      data: zip.subarray(start, start + size),
    })
    p += 46 + nameLength
  }
  return out
}

describe('the bundle zip', () => {
  it('computes the standard CRC-32', () => {
    expect(crc32(new TextEncoder().encode('123456789'))).toBe(0xcbf43926)
    expect(crc32(new Uint8Array())).toBe(0)
  })

  it('stores every entry whole, findable from its directory', () => {
    const a = new TextEncoder().encode('first entry')
    const b = new Uint8Array(1000).map((_, i) => i * 7)
    const found = entries(
      storedZip([
        ['a.tflite', a],
        ['b.binarypb', b],
      ]),
    )
    expect(found.map(({ name, size }) => [name, size])).toEqual([
      ['a.tflite', a.length],
      ['b.binarypb', b.length],
    ])
    same(found[0].data, a)
    same(found[1].data, b)
    expect(found.map((e) => e.crc)).toEqual([crc32(a), crc32(b)])
  })
})

describe('packed assets', () => {
  const loader = (files: string) => `var x=1;loadPackage({"files": [${files}], "remote_package_size": 10});`
  const data = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])

  it('are cut out of the data file by the ranges the loader names', () => {
    const files = unpackAssets(
      loader('{"filename": "/a/b/one.tflite", "start": 0, "end": 4}, {"filename": "/two.txt", "start": 4, "end": 10}'),
      data,
    )
    expect([...files.keys()]).toEqual(['one.tflite', 'two.txt'])
    expect([...files.get('one.tflite')!]).toEqual([1, 2, 3, 4])
    expect([...files.get('two.txt')!]).toEqual([5, 6, 7, 8, 9, 10])
  })

  it.each([
    ['a range past the data', loader('{"filename": "/one", "start": 4, "end": 11}'), 'outside the data'],
    ['no listing', 'var x = 1;', 'lists no files'],
  ])('are refused with %s', (_, text, message) => {
    expect(() => unpackAssets(text, data)).toThrow(message)
  })
})

describe('the bundles built from the packages', () => {
  it('hold the models the landmarkers look for, each with its input scaling', () => {
    const bundles = visionBundles(fromPackages)
    const contents = Object.fromEntries([...bundles].map(([name, zip]) => [name, entries(zip)]))
    expect(Object.keys(contents)).toEqual(['face_landmarker.task', 'hand_landmarker.task'])
    expect(contents['face_landmarker.task'].map((e) => e.name)).toEqual([
      'face_detector.tflite',
      'face_landmarks_detector.tflite',
      'geometry_pipeline_metadata_landmarks.binarypb',
    ])
    expect(contents['hand_landmarker.task'].map((e) => e.name)).toEqual([
      'hand_detector.tflite',
      'hand_landmarks_detector.tflite',
    ])
    const scaling = (bundle: string, model: string) => {
      const data = contents[bundle].find((e) => e.name === model)!.data
      const { mean, std } = normalization(summary(data).metadata.at(-1)!.data)
      return [mean[0], std[0]]
    }
    expect(scaling('face_landmarker.task', 'face_detector.tflite')).toEqual([127.5, 127.5])
    expect(scaling('face_landmarker.task', 'face_landmarks_detector.tflite')).toEqual([0, 255])
    expect(scaling('hand_landmarker.task', 'hand_detector.tflite')).toEqual([0, 255])
    expect(scaling('hand_landmarker.task', 'hand_landmarks_detector.tflite')).toEqual([0, 255])
    const landmarks = summary(contents['face_landmarker.task'][1].data)
    expect(landmarks.shape(landmarks.outputs[0])).toEqual([1, 1, 1, 478 * 3])
  })
})
