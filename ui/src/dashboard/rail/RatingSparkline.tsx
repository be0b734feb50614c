import { SPARK_HEIGHT, SPARK_POINTS, SPARK_WIDTH, sparklineCaption, sparklinePaths } from './railFigures'

export function RatingSparkline({ history, color }: { history: readonly { rating: number }[]; color: string }) {
  const paths = sparklinePaths(history)
  if (!paths) {
    return (
      <div className="flex items-center text-[11px]" style={{ height: SPARK_HEIGHT, color: 'var(--text-soft)' }}>
        {sparklineCaption(Math.min(history.length, SPARK_POINTS))}
      </div>
    )
  }
  return (
    <svg
      className="rating-sparkline block w-full"
      viewBox={`0 0 ${SPARK_WIDTH} ${SPARK_HEIGHT}`}
      preserveAspectRatio="none"
      style={{ height: SPARK_HEIGHT }}
      aria-hidden
    >
      <defs>
        <linearGradient id="cf-spark-fill" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0%" stopColor={color} stopOpacity={0.28} />
          <stop offset="100%" stopColor={color} stopOpacity={0} />
        </linearGradient>
      </defs>
      <path d={paths.area} fill="url(#cf-spark-fill)" stroke="none" />
      <path
        d={paths.line}
        fill="none"
        stroke={color}
        strokeWidth={2}
        strokeLinejoin="round"
        strokeLinecap="round"
        vectorEffect="non-scaling-stroke"
      />
    </svg>
  )
}
