// The worker of the page's bounded requests (see boundedFetch.ts).
import { answerBoundedRequests, type BoundedAnswer, type BoundedMessage } from "./boundedRequests";

const scope = self as unknown as { onmessage: ((e: MessageEvent<BoundedMessage>) => void) | null; postMessage(a: BoundedAnswer): void };

scope.onmessage = answerBoundedRequests((answer) => scope.postMessage(answer));
