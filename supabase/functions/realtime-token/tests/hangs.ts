/** Answers the doubles hold back: each waits until its request is aborted or the double closes. */
export class Hangs {
  private readonly waiting = new Set<() => void>();

  /** Resolves once `signal` aborts or `releaseAll()` runs. */
  hold(signal: AbortSignal): Promise<void> {
    return new Promise<void>((resolve) => {
      const release = () => {
        this.waiting.delete(release);
        resolve();
      };
      this.waiting.add(release);
      signal.addEventListener("abort", release, { once: true });
    });
  }

  releaseAll(): void {
    for (const release of this.waiting) {
      release();
    }
  }
}
