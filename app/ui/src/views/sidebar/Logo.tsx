// The product mark: a blob with three cells, drawn inline. Decorative where
// it sits beside the wordmark, so it carries no text of its own.
export function Logo({ size }: { size: number }) {
  return (
    <svg className="logo" width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" focusable="false">
      <path
        d="M16 3.2c6.4-.3 12.6 4.6 12.8 11.6.2 7.4-5.3 13.9-12.6 14-7.2.1-13.1-5.9-13-13C3.3 8.9 9.4 3.5 16 3.2Z"
        fill="#ff4d7e" fillOpacity="0.16" stroke="#ff4d7e" strokeWidth="2.2"
      />
      <circle cx="12.4" cy="13" r="3" fill="#6ef0b0" />
      <circle cx="19.6" cy="11.6" r="2.1" fill="#ffc15e" />
      <circle cx="17.6" cy="20.2" r="2.6" fill="#92a9ff" />
    </svg>
  );
}
