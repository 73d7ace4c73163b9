// The colourful ground every preview tile sits on, so glass and black shapes
// both read.
export const PREVIEW_BACKDROP = "linear-gradient(135deg, #4f7cff 0%, #9b6bff 55%, #ff8fb1 100%)";
