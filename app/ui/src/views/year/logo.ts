// The product mark as a self-contained image, for drawing on a canvas.
const LOGO_SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32" role="img" aria-label="sorvane">'
  + "<title>sorvane</title>"
  + '<path d="M16 3.2c6.4-.3 12.6 4.6 12.8 11.6.2 7.4-5.3 13.9-12.6 14-7.2.1-13.1-5.9-13-13C3.3 8.9 9.4 3.5 16 3.2Z" '
  + 'fill="#ff4d7e" fill-opacity="0.16" stroke="#ff4d7e" stroke-width="2.2"/>'
  + '<circle cx="12.4" cy="13" r="3" fill="#6ef0b0"/>'
  + '<circle cx="19.6" cy="11.6" r="2.1" fill="#ffc15e"/>'
  + '<circle cx="17.6" cy="20.2" r="2.6" fill="#92a9ff"/>'
  + "</svg>";

export const LOGO_DATA_URL = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(LOGO_SVG)}`;
