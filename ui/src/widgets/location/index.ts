// The user's place: stored, refreshed from GPS or the network, or chosen.
export { useLocation, type LocationState, type LocationStatus } from "./useLocation";
export { LocationPicker, PlaceRow, type LocationPickerProps } from "./LocationPicker";
export { searchPlaces } from "./services";
export { DEFAULT_LOCATION, type PlaceResult, type StoredLocation } from "./place";
