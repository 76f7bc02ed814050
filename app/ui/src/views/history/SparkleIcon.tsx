// The year-in-review button's mark: a large and a small four-point star.
export function SparkleIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" focusable="false" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinejoin="round">
      <path d="M6.5 2.2c.5 2.7 1.9 4.1 4.6 4.6-2.7.5-4.1 1.9-4.6 4.6-.5-2.7-1.9-4.1-4.6-4.6 2.7-.5 4.1-1.9 4.6-4.6z" />
      <path d="M12.2 9.6c.2 1.2.9 1.9 2.1 2.1-1.2.2-1.9.9-2.1 2.1-.2-1.2-.9-1.9-2.1-2.1 1.2-.2 1.9-.9 2.1-2.1z" />
    </svg>
  );
}
