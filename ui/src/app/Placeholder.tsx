/** An empty slot for a view that this version does not contain yet. */
export function Placeholder({ title, slot }: { title?: string; slot: string }) {
  return (
    <div className="view-placeholder" data-testid={`slot-${slot}`}>
      {title && <h2>{title}</h2>}
    </div>
  );
}
