// The example machine's one seeded generator (Park–Miller minimal standard).
// Every page starts it at the same seed, so two pages build the same machine.

export const SEED = 7;
const MODULUS = 2_147_483_647;

export class ParkMiller {
  private state: number;
  draws = 0;

  constructor(seed = SEED) {
    this.state = seed;
  }

  /** A number in [0, 1). */
  next(): number {
    // 16807 × (2^31 − 2) stays below 2^53, so plain doubles are exact here.
    this.state = (this.state * 16807) % MODULUS;
    this.draws += 1;
    return (this.state - 1) / (MODULUS - 1);
  }
}
