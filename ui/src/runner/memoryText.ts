// Peak memory as every page shows it. A run reports mebibytes to a millionth; one decimal is what
// the measurement is worth to a reader, and one format keeps the runner, the submissions and the
// exam telling the same number.

export const memoryText = (memoryMb: number) => memoryMb.toFixed(1)
