import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Each shell binding stays its own small chunk, loaded on first use; fonts
// keep their family name at the front of the file name.
export default defineConfig({
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    rolldownOptions: {
      output: {
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? "";
          const font = /^(bricolage-grotesque|instrument-sans|jetbrains-mono)-latin/.exec(name);
          return font ? `assets/${font[1]}-latin-[hash][extname]` : "assets/[name]-[hash][extname]";
        },
      },
    },
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
  },
});
