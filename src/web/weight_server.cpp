// The weight endpoint lands here.
